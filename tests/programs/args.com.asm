; Shows its command tail (PSP 80h: the length, then the text) between
; brackets, written through handle 1, and ends with exit code 0.
        org 100h
        mov dl, '['
        call put_char
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        mov bx, 1
        mov ah, 40h
        int 21h
        mov dl, ']'
        call put_char
        call put_crlf
        mov ax, 4C00h
        int 21h
%include "print.inc"
