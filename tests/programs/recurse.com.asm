; EXECs itself again and again: the innermost start fails, and each program
; ends with what its child ended with, the innermost with 200 + the error.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 1000h / 16
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov dx, program
        mov bx, block
        mov ax, 4B00h
        int 21h
        jc failed
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch
        int 21h
failed: add al, 200
        mov ah, 4Ch
        int 21h
program: db 'C:\RECURSE.COM', 0
tail:    db 0, 13
fcb:     db 0, '           ', 0, 0, 0, 0
block:   dw 0
         dw tail, 0
         dw fcb, 0
         dw fcb, 0
         times 256 db 0
stack_top:
