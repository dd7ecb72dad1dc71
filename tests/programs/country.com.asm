; Asks for the country information as a C runtime does at its start and
; calls the case map routine it names with a letter. Ends with 0 when the
; call answered the USA (BX = 1, carry clear, "$" as currency) and the
; routine came back with the letter as it was, else 1.
        org 100h
        mov dx, info
        mov ax, 3800h
        int 21h
        jc .wrong
        cmp bx, 1
        jne .wrong
        cmp byte [info + 2], '$'
        jne .wrong
        mov al, 'a'
        call far [info + 12h]
        cmp al, 'a'
        jne .wrong
        mov ax, 4C00h
        int 21h
.wrong: mov ax, 4C01h
        int 21h
info:   times 34 db 0
