; A program that puts a sector as OS65D's PUT does, then reads the track back and compares, as
; OS65D does after each write (a mismatch is its ERR #2): from the terminating track (2) it
; steps to track 5, waits for the index, reads the track's four-byte header, opens the write
; gate at once and, about 1.25 ms later, sends sector 1 ($76, 1, one page, 256 bytes, "GS"), as
; OS65D sends its sector some bytes after the gate opens; then it reads the track again from
; the index: the header, the first $76 followed by $01 and its page, then the first $76
; followed by $02, sector 2, which it did not write, and its page. It stops at `done` with
; `result` the count of sector 1's bytes that are not the ones it wrote, and `result2` the
; count of sector 2's that are not (the byte's offset EOR $5A), or $FF when the index hole came
; before sector 2: 0 and 0 when the track holds both sectors whole. The disk it is tested with
; holds, raw, the old sector 1 right after track 5's header and sector 2 right after it, with
; no gaps between them.
; Loaded at $0200 by Vellacor's loader
; (ca65 -g put_sector.s && ld65 -C ../../../examples/routine/raw.cfg ...).

        .setcpu "6502"
        .export start, result, result2, done

PIA_A     = $C000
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
        ldx #4                  ; the header: "CW", the track, "X"
header: jsr get_byte
        dex
        bne header
        lda #$7A                ; the write gate opens (PB0 = 0), the head down
        sta PIA_B
        ldx #1                  ; what passes now is erased
        jsr delay
        ldx #0
mark:   lda sector_start,x
        jsr put_byte
        inx
        cpx #3
        bne mark
        ldx #0
page:   txa
        eor #$A5
        jsr put_byte
        inx
        bne page
        lda #'G'
        jsr put_byte
        lda #'S'
        jsr put_byte
drain:  lda ACIA_CTRL           ; the last byte is in the shift register ...
        and #$02
        beq drain
        ldx #1                  ; ... and out after its frame
        jsr delay
        lda #$7B                ; the gate closes
        sta PIA_B

        jsr wait_index          ; the read back
        ldx #4
header2:
        jsr get_byte
        dex
        bne header2
find:   jsr get_byte            ; the sector: $76 then $01
        cmp #$76
        bne find
        jsr get_byte
        cmp #$01
        bne find
        jsr get_byte            ; one page
        lda #0
        sta result
        ldx #0
check:  jsr get_byte
        sta got
        txa
        eor #$A5
        cmp got
        beq same
        inc result
        bne same
        dec result              ; at most $FF
same:   inx
        bne check
        lda #$FF                ; sector 2, within this revolution
        sta result2
find2:  jsr get_byte_or_index
        bcs done
        cmp #$76
        bne find2
        jsr get_byte_or_index
        bcs done
        cmp #$02
        bne find2
        jsr get_byte_or_index   ; one page
        lda #0
        sta result2
        ldx #0
check2: jsr get_byte
        sta got
        txa
        eor #$5A
        cmp got
        beq same2
        inc result2
        bne same2
        dec result2
same2:  inx
        bne check2
done:   jmp done

; A byte, with the carry clear; or the carry set when the index hole comes first.
get_byte_or_index:
        lda PIA_A
        bpl at_index
        lda ACIA_CTRL
        lsr a
        bcc get_byte_or_index
        lda ACIA_DATA
        clc
        rts
at_index:
        sec
        rts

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
        lda PIA_A               ; the index pulse (PA7 = 0) ...
        bmi wait_index
index_end:
        lda PIA_A               ; ... and its end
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

; Sends A once the transmit data register is empty; keeps X.
put_byte:
        pha
wait_empty:
        lda ACIA_CTRL
        and #$02
        beq wait_empty
        pla
        sta ACIA_DATA
        rts

; About 1.25 ms for each count in X.
delay:  ldy #$F8
inner:  dey
        bne inner
        dex
        bne delay
        rts

sector_start:
        .byte $76, $01, $01

        .segment "BSS"
steps:  .res 1
got:    .res 1
result: .res 1
result2:
        .res 1
