; An MZ header whose header size runs past the end of the file.
        org 0
        db 'MZ'
        dw 0, 1, 0
        dw 100h                         ; 4 KB of header in a 32-byte file
        dw 0, 0FFFFh, 0, 100h, 0, 0, 0, 1Ch, 0
        align 32, db 0
