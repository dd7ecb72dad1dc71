; Ends at once with exit code 3 (function 4Ch).
        org 100h
        mov ax, 4C03h
        int 21h
