; Writes "DIRECT" straight into text video memory at row 3, column 1, in
; white on blue, then a loop of a million steps (no service call in
; between), and ends with code 0.
        org 100h
        mov ax, 0B800h
        mov es, ax
        mov di, 2 * 80 * 2
        mov si, text
        mov ah, 1Fh
.next:  lodsb
        or al, al
        jz .done
        stosw
        jmp .next
.done:  mov cx, 0
.spin:  loop .spin
        mov ax, 4C00h
        int 21h
text:   db 'DIRECT', 0
