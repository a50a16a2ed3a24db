; A small program for an OSI 6502 machine: writes a greeting into video RAM and waits.
; Loaded and started at $0200. Assemble with:  cl65 -t none -C raw.cfg -o greeting.bin greeting.s
        .org    $0200
screen  =       $D000 + 4 * 32 + 4      ; line 4, column 4 of the 32-column video RAM

start:  ldx     #0
copy:   lda     message,x
        beq     wait
        sta     screen,x
        inx
        bne     copy
wait:   jmp     wait

message:
        .byte   "HELLO FROM VELLACOR", 0
