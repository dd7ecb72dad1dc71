; A CPU-bound benchmark: the sieve of Eratosthenes over 60000 numbers, run
; 600 times (several hundred million instructions). Ends with the low byte
; of the last prime count (6057 primes below 60000: 0A9h).
        org 100h
        mov bp, 600
.round: mov di, flags
        mov cx, 60000 / 2
        mov ax, 0101h
        rep stosw
        xor dx, dx                      ; primes found
        mov si, 2
.outer: cmp byte [flags + si], 0
        je .skip
        inc dx
        mov bx, si
        add bx, si
        jc .skip
.mark:  cmp bx, 60000
        jae .skip
        mov byte [flags + bx], 0
        add bx, si
        jnc .mark
.skip:  inc si
        cmp si, 60000
        jb .outer
        dec bp
        jnz .round
        mov al, dl
        mov ah, 4Ch
        int 21h
flags:
