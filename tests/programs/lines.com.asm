; Writes 200 numbered lines, more than any output window holds, so that the
; window scrolls. Ends with exit code 0.
        org 100h
        mov ax, 1
.line:
        mov dx, prefix
        call put_str
        call put_dec
        call put_crlf
        inc ax
        cmp ax, 200
        jbe .line
        mov ax, 4C00h
        int 21h
prefix db 'line $'
%include "print.inc"
