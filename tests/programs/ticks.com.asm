; Waits, reading the BIOS tick count at 0040:006C and asking for no service,
; until it has moved on by three ticks; then ends with 0.
        org 100h
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
.wait:  mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, 3
        jb .wait
        mov ax, 4C00h
        int 21h
