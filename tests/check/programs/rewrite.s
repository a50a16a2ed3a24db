; A disk routine that rewrites a sector as OS65D's PUT does, and reads it back: from the
; terminating track (2) it steps out to track 1, waits for the index, reads the track's
; header, waits about 1 ms, opens the write gate, waits about 0.5 ms more and sends a sector
; of one page ($76, 1, 1, the page, "GS"); then it waits for the index again, reads the header,
; looks for the next $76 and reads the sector after it into `back`. It stops at `done` with
; `wrong` the count of bytes read back that differ from those written (0: the sector came
; back whole). The gate opens inside the 2 ms gap that OS65D leaves before a sector, whatever
; the disk's size. With -D DRIVE_B it does the same on drive B's track 1: it selects drive B
; (PA6 an output, driven low) and steps in once from track 0.
; Loaded at $0200 by Vellacor's loader (ca65 -g rewrite.s && ld65 -C raw.cfg ...).

        .setcpu "6502"
        .export start, done, wrong, back

PIA_A     = $C000
PIA_CRA   = $C001
PIA_B     = $C002
ACIA_CTRL = $C010
ACIA_DATA = $C011
LENGTH    = 2 + 256 + 2         ; the sector's number and page count, its page, "GS"

        .segment "CODE"
start:  ldx #$00                ; the sector: 1, 1, a page of i * 7 + 3, "GS"
        lda #$01
        sta sector
        sta sector + 1
        lda #$03
fill:   sta sector + 2,x
        clc
        adc #$07
        inx
        bne fill
        lda #'G'
        sta sector + 258
        lda #'S'
        sta sector + 259

.ifdef DRIVE_B
        lda #$00                ; drive B: PA6 an output ...
        sta PIA_CRA
        lda #$40
        sta PIA_A
        lda #$04
        sta PIA_CRA
        lda #$00                ; ... driven low
        sta PIA_A
        lda #$7B                ; one step in (PB2 = 0), head down
.else
        lda #$7F                ; one step out (PB2 = 1), head down
.endif
        sta PIA_B
        and #$F7
        sta PIA_B
        ora #$08
        sta PIA_B
        ldx #60                 ; 30 ms
        jsr delay

        jsr header
        ldx #2                  ; about 1 ms, then the write gate
        jsr delay
        lda #$7E
        sta PIA_B
        ldx #1                  ; about 0.5 ms of idle bits
        jsr delay
        lda #$76
        jsr put_byte
        ldx #$00
write:  lda sector,x
        jsr put_byte
        inx
        bne write
write2: lda sector + 256,x      ; the last four bytes
        jsr put_byte
        inx
        cpx #LENGTH - 256
        bne write2
drain:  lda ACIA_CTRL           ; the last byte is in the shift register ...
        and #$02
        beq drain
        ldx #1                  ; ... and out after its frame
        jsr delay
        lda #$7F                ; the gate shut, the head down
        sta PIA_B

        jsr header              ; read back: the next $76, then the sector
find:   jsr get_byte
        cmp #$76
        bne find
        ldx #$00
read:   jsr get_byte
        sta back,x
        inx
        bne read
read2:  jsr get_byte
        sta back + 256,x
        inx
        cpx #LENGTH - 256
        bne read2
        lda #$FF                ; head up
        sta PIA_B

        ldx #$00                ; count what differs
        stx wrong
check:  lda back,x
        cmp sector,x
        beq same
        inc wrong
same:   inx
        bne check
check2: lda back + 256,x
        cmp sector + 256,x
        beq same2
        inc wrong
same2:  inx
        cpx #LENGTH - 256
        bne check2
done:   jmp done

; Waits for the end of the index pulse, starts the ACIA afresh and reads the track's header.
header: lda PIA_A               ; the index pulse (PA7 = 0) ...
        bmi header
index_end:
        lda PIA_A               ; ... and its end
        bpl index_end
        lda #$03
        sta ACIA_CTRL
        lda #$58                ; 8E1, divide by 1
        sta ACIA_CTRL
        ldy #4
skip:   jsr get_byte
        dey
        bne skip
        rts

get_byte:
        lda ACIA_CTRL
        lsr a
        bcc get_byte
        lda ACIA_DATA
        rts

; Sends A once the transmit data register is empty.
put_byte:
        pha
empty:  lda ACIA_CTRL
        and #$02
        beq empty
        pla
        sta ACIA_DATA
        rts

; About 0.5 ms for each count in X.
delay:  ldy #$64
inner:  dey
        bne inner
        dex
        bne delay
        rts

        .segment "BSS"
wrong:  .res 1
sector: .res LENGTH
back:   .res LENGTH
