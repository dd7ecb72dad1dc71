; Hello world through DOS: function 09h, then 4Ch with code 0.
        org 100h
        mov dx, text
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
text:   db 'Hello, world', 13, 10, '$'
