; Hooks INT 24h and opens A:\DISK.TXT on a drive that is not ready. Its
; handler counts the calls that see the open's own registers (BX, CX and DX
; as the program gave them), spoils them, and answers what the command tail
; asks the first time ("R" retry, "A" abort, else fail) and fail after that.
; Ends with the count when the open failed with 83, with 100 when it did not
; fail.
        org 100h
        mov al, [82h]
        mov byte [answer], 3
        cmp al, 'R'
        jne .abort
        mov byte [answer], 1
.abort: cmp al, 'A'
        jne .hook
        mov byte [answer], 2
.hook:  mov dx, handler
        mov ax, 2524h
        int 21h
        mov bx, 1234h
        mov cx, 5678h
        mov dx, name
        mov ax, 3D00h
        int 21h
        jnc .wrong
        cmp ax, 83
        jne .wrong
        mov al, [count]
        mov ah, 4Ch
        int 21h
.wrong: mov ax, 4C64h
        int 21h
handler:
        cmp bx, 1234h
        jne .spoil
        cmp cx, 5678h
        jne .spoil
        cmp dx, name
        jne .spoil
        inc byte [cs:count]
.spoil: xor bx, bx
        xor cx, cx
        xor dx, dx
        mov al, [cs:answer]
        mov byte [cs:answer], 3
        iret
name:   db 'A:\DISK.TXT', 0
count:  db 0
answer: db 3
