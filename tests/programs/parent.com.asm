; Runs a second program (EXEC, function 4B00h) named by its command tail
; and shows how that one ended (function 4Dh): "child ended: code C, how H".
; Ends with exit code 0, or 1 when the EXEC failed (with its error code).
        org 100h
        mov sp, stack_top
        mov bx, (program_end - $$ + 100h + 15) / 16
        mov ah, 4Ah               ; keep only our own memory
        int 21h

        mov si, 81h               ; the child's name: the tail's first word
.skip:
        lodsb
        cmp al, ' '
        je .skip
        dec si
        mov di, child
.copy:
        lodsb
        cmp al, ' '
        jbe .named
        mov [di], al
        inc di
        jmp .copy
.named:
        mov byte [di], 0

        mov dx, before
        call put_str
        mov [block + 4], cs       ; the segments of the parameter block
        mov [block + 8], cs
        mov [block + 12], cs
        push cs
        pop es
        mov bx, block
        mov dx, child
        mov ax, 4B00h
        int 21h
        push cs                   ; DOS keeps no register but CS:IP
        pop ds
        push cs
        pop ss
        mov sp, stack_top
        jc .failed

        mov ah, 4Dh
        int 21h
        mov bx, ax
        mov dx, ended
        call put_str
        xor ah, ah
        mov al, bl
        call put_dec
        mov dx, how
        call put_str
        mov al, bh
        call put_dec
        call put_crlf
        mov ax, 4C00h
        int 21h
.failed:
        push ax
        mov dx, exec_failed
        call put_str
        pop ax
        call put_dec
        call put_crlf
        mov ax, 4C01h
        int 21h

before      db 'parent runs the child', 13, 10, '$'
ended       db 'child ended: code $'
how         db ', how $'
exec_failed db 'EXEC failed, error $'
tail        db 0, 13
fcb         times 16 db 0
block       dw 0                  ; the parent's environment
            dw tail, 0
            dw fcb, 0
            dw fcb, 0
child       times 80 db 0
%include "print.inc"
            times 256 db 0
stack_top:
program_end:
