; Waits for the CGA's vertical retrace to begin and to end, as a program
; that writes video memory without snow does (port 3DAh, bit 3); ends with 0.
        org 100h
        mov dx, 3DAh
.on:    in al, dx
        test al, 8
        jz .on
.off:   in al, dx
        test al, 8
        jnz .off
        mov ax, 4C00h
        int 21h
