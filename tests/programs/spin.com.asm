; Never ends and asks for no service: only the time limit stops it.
        org 100h
.spin:  jmp .spin
