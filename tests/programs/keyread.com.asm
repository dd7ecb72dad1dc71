; Reads three keys: by the BIOS (INT 16h, function 00h), by DOS with echo
; (function 01h) and by DOS without echo (function 08h), and shows what it
; got. Ends with the last key as its exit code.
        org 100h
        mov dx, bios
        call put_str
        xor ah, ah
        int 16h
        mov dl, al
        call put_char
        call put_crlf
        mov dx, echo
        call put_str
        mov ah, 01h
        int 21h
        call put_crlf
        mov dx, silent
        call put_str
        mov ah, 08h
        int 21h
        mov bl, al
        mov dl, '<'
        call put_char
        mov dl, bl
        call put_char
        mov dl, '>'
        call put_char
        call put_crlf
        mov al, bl
        mov ah, 4Ch
        int 21h
bios   db 'BIOS key: $'
echo   db 'DOS key with echo: $'
silent db 'DOS key without echo: $'
%include "print.inc"
