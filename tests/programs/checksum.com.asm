; A CPU-bound benchmark that mostly reads memory: fills a 32 KB buffer with
; a pattern (byte i is i * 7), then adds it up as words 7000 times (about
; 460 million instructions). Ends with the low byte of the 16-bit sum.
        org 100h
        mov di, buffer
        xor ax, ax
        mov cx, 32768
.fill:  stosb
        add al, 7
        loop .fill
        xor bx, bx
        mov bp, 7000
.round: mov si, buffer
        mov cx, 32768 / 2
.add:   lodsw
        add bx, ax
        adc bx, 0
        loop .add
        dec bp
        jnz .round
        mov al, bl
        mov ah, 4Ch
        int 21h
        align 16
buffer:
