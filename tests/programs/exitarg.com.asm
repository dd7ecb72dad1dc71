; Ends with the exit code written in decimal in its command tail
; ("EXITARG 255" ends with 255); no number gives 0.
        org 100h
        mov si, 81h
        xor bx, bx
.next:  lodsb
        cmp al, ' '
        je .next
        sub al, '0'
        jb .done
        cmp al, 9
        ja .done
        mov ah, 0
        xchg ax, bx
        mov cx, 10
        mul cx
        add bx, ax
        jmp .next
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
