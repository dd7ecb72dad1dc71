; Memory blocks: shrinks its own block, allocates, resizes and frees blocks
; and checks DOS's answers. Ends with 0 when every answer is right, else
; with the number of the first check that failed.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah                     ; 1: shrink to 4 KB
        mov bx, 100h
        int 21h
        mov dl, 1
        jc fail
        mov ah, 48h                     ; 2: 1000h paragraphs
        mov bx, 1000h
        int 21h
        mov dl, 2
        jc fail
        mov [block], ax
        mov es, ax                      ; the block is writable
        mov word [es:0], 1234h
        mov ah, 48h                     ; 3: far too much fails with 8 and
        mov bx, 0FFFFh                  ;    the largest block in BX
        int 21h
        mov dl, 3
        jnc fail
        cmp ax, 8
        jne fail
        cmp bx, 100h
        jb fail
        mov [largest], bx
        mov es, [block]                 ; 4: growing into the free room
        mov ah, 4Ah
        mov bx, 1100h
        int 21h
        mov dl, 4
        jc fail
        mov ah, 49h                     ; 5: freeing it
        int 21h
        mov dl, 5
        jc fail
        mov ax, es                      ; 6: freeing what is no block fails
        inc ax                          ;    with 9
        mov es, ax
        mov ah, 49h
        int 21h
        mov dl, 6
        jnc fail
        cmp ax, 9
        jne fail
        mov ah, 48h                     ; 7: the freed room is back
        mov bx, 0FFFFh
        int 21h
        mov dl, 7
        cmp bx, [largest]
        jbe fail
        mov ah, 58h                     ; 8: allocation strategy
        mov al, 0
        int 21h
        mov dl, 8
        jc fail
        mov dl, 0
fail:   mov al, dl
        mov ah, 4Ch
        int 21h
block:   dw 0
largest: dw 0
        times 128 db 0
stack_top:
