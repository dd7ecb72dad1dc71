; Stays resident with 40h paragraphs and exit code 9 (function 31h).
        org 100h
        mov dx, 40h
        mov ax, 3109h
        int 21h
