; Reads a key with DOS function 08h, which looks for Ctrl-C. The command
; tail says how INT 23h is met: "N" leaves DOS's own handler, "I" hooks one
; that returns with IRET, "C" one that returns with RETF and carry clear,
; "S" one that returns with RETF and carry set (the program is to end),
; "T" one that turns the call into 4Ch with exit code 7 and returns with
; IRET (the call made again is the one the handler left).
; The handler counts its calls when it sees the registers of the call
; (AH = 08h). Ends with the key read when the handler was called once,
; with 100 otherwise.
        org 100h
        mov al, [82h]
        mov [how], al
        cmp al, 'N'
        je .read
        mov dx, handler
        mov ax, 2523h
        int 21h
.read:  mov ah, 08h
        int 21h
        cmp byte [count], 1
        jne .wrong
        mov ah, 4Ch
        int 21h
.wrong: mov ax, 4C64h
        int 21h
handler:
        cmp ah, 08h
        jne .how
        inc byte [cs:count]
.how:   cmp byte [cs:how], 'T'
        jne .iret
        mov ax, 4C07h
        iret
.iret:  cmp byte [cs:how], 'I'
        jne .far
        iret
.far:   cmp byte [cs:how], 'S'
        je .stop
        clc
        retf
.stop:  stc
        retf
how:    db 0
count:  db 0
