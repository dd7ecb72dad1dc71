; BIOS services: video (cursor, write and read character and attribute,
; scroll, mode, display combination), equipment, memory size and the
; keyboard's look-ahead. Ends with 0 when every answer is right, else with
; the number of the first check that failed; what it wrote stays on screen.
        org 100h
        mov ah, 02h                     ; cursor to row 4, column 10 (0-based)
        xor bh, bh
        mov dx, 040Ah
        int 10h
        mov ax, 0958h                   ; "XXX" in 2Fh
        mov bx, 002Fh
        mov cx, 3
        int 10h
        mov ah, 03h                     ; 1: the cursor stayed
        int 10h
        mov al, 1
        cmp dx, 040Ah
        jne fail
        mov ax, 0A59h                   ; "YY", attributes kept
        mov cx, 2
        int 10h
        mov ah, 08h                     ; 2: read back
        int 10h
        cmp ax, 2F59h
        mov al, 2
        jne fail
        mov ah, 02h                     ; "M" at row 11, column 0
        mov dx, 0B00h
        int 10h
        mov ax, 094Dh
        mov bx, 0007h
        mov cx, 1
        int 10h
        mov ax, 0601h                   ; rows 10-12, columns 0-9 up by one in 70h
        mov bh, 70h
        mov cx, 0A00h
        mov dx, 0C09h
        int 10h
        mov ah, 0Fh                     ; 3: mode 3, 80 columns
        int 10h
        cmp ax, 5003h
        mov al, 3
        jne fail
        mov ax, 1A00h                   ; 4: a VGA with a colour display
        int 10h
        cmp al, 1Ah
        mov al, 4
        jne fail
        cmp bl, 8
        jne fail
        int 12h                         ; 5: 640 KB
        cmp ax, 640
        mov al, 5
        jne fail
        mov ah, 01h                     ; 6: no key waits
        int 16h
        mov al, 6
        jnz fail
        mov ah, 00h                     ; the tick count answers
        int 1Ah
        xor al, al
fail:   mov ah, 4Ch
        int 21h
