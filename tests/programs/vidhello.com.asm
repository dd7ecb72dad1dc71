; Writes straight into the text video memory at B800h: a line in yellow on
; blue at row 16, column 11 (inside the default output window), nothing
; through DOS or the BIOS. Ends with exit code 0.
        org 100h
        mov ax, 0B800h
        mov es, ax
        mov di, (15 * 80 + 10) * 2
        mov si, text
        mov ah, 1Eh
.next:
        lodsb
        test al, al
        jz .done
        stosw
        jmp .next
.done:
        mov ax, 4C00h
        int 21h
text db 'Hello from video memory', 0
