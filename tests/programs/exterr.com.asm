; Asks for the extended error (59h) after calls that fail and one that does
; not. Ends with 0 when each answer was right, else with the number of the
; step that went wrong: 1 before any failure, 2 after opening a missing
; file, 3 after a call that leaves the caller's carry, 4 after a write open
; of a read-only file, 5 after asking for more memory than there is.
        org 100h
        xor dx, dx              ; 1: nothing failed yet
        mov cx, 1
        call check
        mov dx, missing         ; 2: file not found, class 8, action 3, locus 2
        mov ax, 3D00h
        int 21h
        mov dx, 2
        mov bx, 0803h
        mov cx, 0202h
        call check
        stc                     ; 3: the carry left on 30h is no failure
        mov ah, 30h
        int 21h
        mov dx, 2
        mov bx, 0803h
        mov cx, 0203h
        call check
        mov dx, readonly        ; 4: access denied, class 3, action 3, locus 2
        mov cx, 1
        mov ah, 3Ch
        int 21h
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov dx, readonly
        mov ax, 3D01h
        int 21h
        mov dx, 5
        mov bx, 0303h
        mov cx, 0204h
        call check
        mov bx, 0FFFFh          ; 5: not enough memory, class 1, action 4, locus 5
        mov ah, 48h
        int 21h
        mov dx, 8
        mov bx, 0104h
        mov cx, 0505h
        call check
        mov ax, 4C00h
        int 21h

; DX the error, BX class and action, CH the locus, CL the step.
check:  mov [want_bx], bx
        mov [want_ch], ch
        mov [step], cl
        mov ah, 59h
        xor bx, bx
        int 21h
        cmp ax, dx
        jne .wrong
        cmp bx, [want_bx]
        jne .wrong
        cmp ch, [want_ch]
        jne .wrong
        ret
.wrong: mov al, [step]
        mov ah, 4Ch
        int 21h

missing  db 'NOSUCH.TXT', 0
readonly db 'LOCKED.TXT', 0
want_bx  dw 0
want_ch  db 0
step     db 0
