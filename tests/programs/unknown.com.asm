; Asks for an INT 21h function the machine does not provide (52h) and for
; one of INT 13h; ends with 1 when DOS answered "invalid function" (carry,
; AX = 1), else 2.
        org 100h
        mov ah, 52h
        int 21h
        jnc .wrong
        cmp ax, 1
        jne .wrong
        mov ah, 08h
        mov dl, 80h
        int 13h
        mov ax, 4C01h
        int 21h
.wrong: mov ax, 4C02h
        int 21h
