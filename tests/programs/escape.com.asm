; Tries to reach files outside the drives and to open devices, and shows
; what DOS answered for each: "opened" or "error N". Writes a line through
; CON so that it shows, and five bytes into NUL. Ends with exit code 0.
        org 100h
        mov si, paths
.next:
        mov dx, si
        cmp byte [si], 0
        je .devices
        mov di, si                ; show the path
.show:
        mov dl, [di]
        test dl, dl
        jz .shown
        call put_char
        inc di
        jmp .show
.shown:
        mov dx, arrow
        call put_str
        mov dx, si
        mov ax, 3D00h
        int 21h
        jc .refused
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov dx, opened
        call put_str
        jmp .after
.refused:
        push ax
        mov dx, error
        call put_str
        pop ax
        call put_dec
        call put_crlf
.after:
        lea si, [di + 1]
        jmp .next

.devices:
        mov dx, con                ; CON: the console, for writing
        mov ax, 3D01h
        int 21h
        jc .no_con
        mov bx, ax
        mov dx, through_con
        mov cx, through_con_length
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.no_con:
        mov dx, nul                ; NUL takes everything
        mov ax, 3D02h
        int 21h
        jc .no_nul
        mov bx, ax
        mov dx, through_con
        mov cx, 5
        mov ah, 40h
        int 21h
        push ax
        mov ah, 3Eh
        int 21h
        mov dx, nul_took
        call put_str
        pop ax
        call put_dec
        call put_crlf
.no_nul:
        mov ax, 4C00h
        int 21h

paths   db '..\..\..\etc\passwd', 0
        db 'C:\..\..\SECRET.TXT', 0
        db '/etc/passwd', 0
        db 'C:\..\..\..\..\..\..\..\etc\passwd', 0
        db 'NUL', 0
        db 'NUL.TXT', 0
        db 0
arrow   db ' -> $'
opened  db 'opened', 13, 10, '$'
error   db 'error $'
con     db 'CON', 0
nul     db 'NUL', 0
through_con db 'written through CON', 13, 10
through_con_length equ $ - through_con
nul_took db 'NUL took $'
%include "print.inc"
