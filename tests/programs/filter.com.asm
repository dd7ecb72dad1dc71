; Copies its standard input to its standard output in upper case, by handle
; (INT 21h 3Fh on handle 0, 40h on handle 1), until a read gives nothing.
; Ends with exit code 0, or 1 when a read or a write failed.
        org 100h
.next:  mov ah, 3Fh
        xor bx, bx
        mov cx, 64
        mov dx, buffer
        int 21h
        jc .fail
        test ax, ax
        jz .done
        mov cx, ax
        mov si, buffer
.upper: mov al, [si]
        cmp al, 'a'
        jb .keep
        cmp al, 'z'
        ja .keep
        sub al, 20h
        mov [si], al
.keep:  inc si
        loop .upper
        mov cx, si
        sub cx, buffer
        mov ah, 40h
        mov bx, 1
        mov dx, buffer
        int 21h
        jc .fail
        jmp .next
.done:  mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h
buffer: times 64 db 0
