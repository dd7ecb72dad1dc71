; Hooks INT 21h (35h and 25h): its handler answers function F0h itself and
; chains every other call to the old vector. Function F0h gives 5Ah in AL,
; which the program ends with through 4Ch, chained through the hook too.
        org 100h
        mov ax, 3521h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov dx, handler
        mov ax, 2521h
        int 21h
        mov ah, 30h                     ; a chained call still answers
        int 21h
        cmp al, 0
        je bad
        mov ah, 0F0h
        int 21h
        mov ah, 4Ch
        int 21h
bad:    mov ax, 4C01h
        int 21h
handler:
        cmp ah, 0F0h
        jne .chain
        mov al, 5Ah
        iret
.chain: jmp far [cs:old]
old:    dd 0
