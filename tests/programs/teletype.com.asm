; Writes two lines through the BIOS teletype (INT 10h function 0Eh) and ends
; through INT 20h.
        org 100h
        mov si, text
.next:  lodsb
        or al, al
        jz .done
        mov ah, 0Eh
        mov bx, 0007h
        int 10h
        jmp .next
.done:  int 20h
text:   db 'Hello from the BIOS', 13, 10, 'second line', 0
