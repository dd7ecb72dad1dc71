; Reads keys through INT 16h until Enter, echoing each through the teletype,
; and ends with the scan code of the last key before Enter.
        org 100h
        xor bl, bl
.next:  mov ah, 0
        int 16h
        cmp al, 13
        je .done
        mov bl, ah
        mov ah, 0Eh
        int 10h
        jmp .next
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
