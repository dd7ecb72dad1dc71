; Halts the processor with interrupts on, as a program waiting for the next
; timer tick does, and ends with 5 once it goes on; with "C" in its command
; tail it halts with interrupts off, which nothing can end.
        org 100h
        cmp byte [82h], 'C'
        jne .wait
        cli
.wait:  hlt
        mov ax, 4C05h
        int 21h
