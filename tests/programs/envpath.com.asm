; Writes the first string of its environment and, on the next line, its own
; path from behind the environment's strings, through the BIOS teletype.
        org 100h
        mov ds, [2Ch]
        xor si, si
        call write
        mov al, 13
        call put
        mov al, 10
        call put
        xor si, si
.find:  cmp word [si], 0                ; the last string's zero, then the empty one
        je .found
        inc si
        jmp .find
.found: add si, 4                       ; past both and the count word
        call write
        mov ax, 4C00h
        int 21h
write:  lodsb
        or al, al
        jz .done
        call put
        jmp write
.done:  ret
put:    mov ah, 0Eh
        int 10h
        ret
