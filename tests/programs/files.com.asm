; Works with files on drive C through DOS handles: makes C:\WORK, creates
; A.TXT and writes a line into it, reads it back and shows it, renames it
; to B.TXT, creates C.TXT and deletes it again. Each step that fails is
; named with its DOS error code and ends the program with exit code 1;
; otherwise "files done" and exit code 0.
        org 100h
        mov dx, work              ; make the directory (it may exist)
        mov ah, 39h
        int 21h

        mov byte [step], '1'      ; create A.TXT
        mov dx, name_a
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc failed
        mov bx, ax
        mov byte [step], '2'      ; write the line
        mov dx, line
        mov cx, line_length
        mov ah, 40h
        int 21h
        jc failed
        cmp ax, line_length
        jne failed
        mov ah, 3Eh
        int 21h

        mov byte [step], '3'      ; open it again and read it back
        mov dx, name_a
        mov ax, 3D00h
        int 21h
        jc failed
        mov bx, ax
        mov dx, buffer
        mov cx, 80
        mov ah, 3Fh
        int 21h
        jc failed
        mov si, ax
        mov byte [buffer + si], '$'
        mov ah, 3Eh
        int 21h
        mov dx, read_text
        call put_str
        mov dx, buffer
        call put_str

        mov byte [step], '4'      ; rename A.TXT to B.TXT
        push ds
        pop es
        mov dx, name_a
        mov di, name_b
        mov ah, 56h
        int 21h
        jc failed

        mov byte [step], '5'      ; create C.TXT and delete it
        mov dx, name_c
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc failed
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov byte [step], '6'
        mov dx, name_c
        mov ah, 41h
        int 21h
        jc failed

        mov dx, done
        call put_str
        mov ax, 4C00h
        int 21h

failed:
        push ax
        mov dx, fail_text
        call put_str
        pop ax
        call put_dec
        call put_crlf
        mov ax, 4C01h
        int 21h

work      db 'C:\WORK', 0
name_a    db 'C:\WORK\A.TXT', 0
name_b    db 'C:\WORK\B.TXT', 0
name_c    db 'C:\WORK\C.TXT', 0
line      db 'written by FILES.COM', 13, 10
line_length equ $ - line
read_text db 'read: $'
done      db 'files done', 13, 10, '$'
fail_text db 'step '
step      db '0 failed, error $'
buffer    times 82 db 0
%include "print.inc"
