; EXECs C:\EXITARG.COM with the tail " 7" (function 4B00h) and then
; C:\EXIT3.COM, which loads where the first one ran; reads each child's exit
; word with 4Dh and ends with their sum + 10 (20). A failed 4Bh ends with
; 100 + its error code.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 1000h / 16
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov dx, first
        call exec
        mov [sum], al
        mov dx, second
        call exec
        add al, [sum]
        add al, 10
        mov ah, 4Ch
        int 21h
exec:   mov bx, block
        mov ax, 4B00h
        int 21h
        jc failed
        mov ah, 4Dh
        int 21h
        ret
failed: add al, 100
        mov ah, 4Ch
        int 21h
first:   db 'C:\EXITARG.COM', 0
second:  db 'C:\EXIT3.COM', 0
sum:     db 0
tail:    db 2, ' 7', 13
fcb:     db 0, '           ', 0, 0, 0, 0
block:   dw 0                           ; the parent's environment
         dw tail, 0
         dw fcb, 0
         dw fcb, 0
         times 256 db 0
stack_top:
