; A program that writes a sector through the drive's write gate, for --save-disk: from the
; terminating track (2) it steps to track 5, keeps the first 8 bytes that the track holds
; after the index at `found`, then writes 8 bytes of its own 2.5 ms after the next index and
; stops at `done`. Run on the disk it saved, `found` holds what it wrote.
; Loaded at $0200 by Vellacor's loader (ca65 -g writer.s && ld65 -C ../../../examples/routine/raw.cfg ...).

        .setcpu "6502"
        .export start, found, done

PIA_B     = $C002
ACIA_CTRL = $C010
ACIA_DATA = $C011

        .segment "CODE"
start:  lda #3
        sta steps
step:   jsr step_in
        dec steps
        bne step
        jsr wait_index
        ldx #$00
read:   jsr get_byte
        sta found,x
        inx
        cpx #8
        bne read
        jsr wait_index
        ldx #2
        jsr delay
        lda #$7A                ; write enable (PB0 = 0) with the head down
        sta PIA_B
        ldx #$00
write:  lda ACIA_CTRL
        and #$02
        beq write
        lda written,x
        sta ACIA_DATA
        inx
        cpx #8
        bne write
drain:  lda ACIA_CTRL           ; the last byte is in the shift register ...
        and #$02
        beq drain
        ldx #1                  ; ... and out after its frame
        jsr delay
        lda #$7B
        sta PIA_B
done:   jmp done

; One step towards the centre (PB3 falls with PB2 = 0), head down, then 30 ms.
step_in:
        lda #$7B
        sta PIA_B
        and #$F7
        sta PIA_B
        ora #$08
        sta PIA_B
        ldx #24
        jmp delay

wait_index:
        lda $C000               ; the index pulse (PA7 = 0) ...
        bmi wait_index
index_end:
        lda $C000               ; ... and its end
        bpl index_end
        lda #$03                ; a fresh start for the ACIA
        sta ACIA_CTRL
        lda #$58
        sta ACIA_CTRL
        rts

get_byte:
        lda ACIA_CTRL
        lsr a
        bcc get_byte
        lda ACIA_DATA
        rts

; About 1.25 ms for each count in X.
delay:  ldy #$F8
inner:  dey
        bne inner
        dex
        bne delay
        rts

written:
        .byte $76, $01, 'V', 'E', 'L', 'L', 'A', $47

        .segment "BSS"
steps:  .res 1
found:  .res 8
