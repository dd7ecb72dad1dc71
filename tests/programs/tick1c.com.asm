; Hooks INT 1Ch, the timer's user tick, and halts until its handler has
; counted three ticks; puts the old vector back and ends with 0.
        org 100h
        mov ax, 351Ch
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov dx, tick
        mov ax, 251Ch
        int 21h
        sti
.wait:  hlt
        cmp byte [count], 3
        jb .wait
        push ds
        lds dx, [old]
        mov ax, 251Ch
        int 21h
        pop ds
        mov ax, 4C00h
        int 21h
tick:   inc byte [cs:count]
        iret
count:  db 0
old:    dd 0
