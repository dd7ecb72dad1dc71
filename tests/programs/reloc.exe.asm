; An MZ program with its own header: relocated segment values give it its
; data segment and a far routine, and it writes a line through the BIOS
; teletype and ends with the exit code kept in its data (42).
        org 0
        db 'MZ'
        dw (file_end - $$) % 512        ; bytes in the last page
        dw (file_end - $$ + 511) / 512  ; pages
        dw 2                            ; relocations
        dw (image - $$) / 16            ; header paragraphs
        dw 0x0020                       ; paragraphs needed beyond the image
        dw 0x0040                       ; paragraphs wanted beyond it
        dw (stack - image) / 16         ; SS, relative to the load segment
        dw 0x0100                       ; SP
        dw 0                            ; checksum
        dw start - image                ; IP
        dw 0                            ; CS, relative
        dw relocations - $$             ; the relocation table
        dw 0
relocations:
        dw fix_data + 1 - image, 0
        dw fix_far + 3 - image, 0
        align 16, db 0
image:
start:
fix_data:
        mov ax, (data - image) / 16
        mov ds, ax
        mov si, message - data
.next:  lodsb
        or al, al
        jz .done
        mov ah, 0Eh
        int 10h
        jmp .next
.done:
fix_far:
        call 0:far_routine - image
        mov ah, 4Ch
        int 21h
far_routine:
        mov al, [exit_code - data]
        retf
        align 16, db 0
data:
message:   db 'MZ relocated', 13, 10, 0
exit_code: db 42
        align 16, db 0
stack:
        times 256 db 0
file_end:
