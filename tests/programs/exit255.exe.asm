; An MZ program with its own header: the code reaches its data through a
; segment that the loader relocates, writes a line and ends with exit code
; 255.
        org 0
header:
        db 'MZ'
        dw (file_end - header) % 512      ; bytes in the last page
        dw (file_end - header + 511) / 512 ; pages
        dw 1                              ; relocations
        dw (image - header) / 16          ; header paragraphs
        dw 0                              ; extra paragraphs needed
        dw 0FFFFh                         ; extra paragraphs wanted
        dw (stack - image) / 16           ; SS, relative to the image
        dw stack_size                     ; SP
        dw 0                              ; checksum
        dw start - image                  ; IP
        dw 0                              ; CS, relative to the image
        dw relocations - header
        dw 0                              ; overlay
relocations:
        dw data_segment - image, 0
        align 16, db 0
image:
start:
        mov ax, 0                         ; the image's segment, relocated
data_segment equ $ - 2
        add ax, (data - image) / 16
        mov ds, ax
        mov dx, greeting - data
        mov ah, 09h
        int 21h
        mov ax, 4CFFh
        int 21h
        align 16, db 0
data:
greeting db 'Hello from an MZ program', 13, 10, '$'
        align 16, db 0
stack_size equ 256
stack:
        times stack_size db 0
file_end:
