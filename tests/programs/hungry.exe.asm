; An MZ program that needs more memory beyond its image than any machine
; has (F000h paragraphs): it cannot be started.
        org 0
        db 'MZ'
        dw (file_end - $$) % 512
        dw (file_end - $$ + 511) / 512
        dw 0
        dw (image - $$) / 16
        dw 0F000h
        dw 0FFFFh
        dw 0, 100h, 0, 0, 0
        dw 1Ch, 0
        align 16, db 0
image:  mov ax, 4C00h
        int 21h
file_end:
