; A track-0 program that does what disk operating systems do when they start, and leaves
; what it measured at $0300 for the test that boots it:
;   $0300  the first page from $0400 up that does not hold what is written to it
;   $0301  $FE01 (the ROM's kind)     $0302  $FB06 (undecoded on both machines)
;   $0303  $E000 (C2/C4 colour RAM, undecoded on the C1P)
;   $0304  loops (16 bits) while bit 7 of $DE00 reads 0, after it was seen to fall; 0 when it
;          never falls within 65536 tries
;   $0306  polls of the ACIA's transmit-empty bit while a byte goes out ahead of another
;   $0307  control register A after the data direction set-up
;   $0308  port A after one step in (PA1 = 1: not on track 0)
;   $0310  track 1's header (4 bytes), $0314 the 8 bytes after its sector's $76
;   $0320  the 7 bytes after the $76 of a sector this program writes on track 2
;   $033F  $A5 when it is done
; Assemble: ca65 probe.s && ld65 -t none -o probe.bin probe.o; the disk's track 0 is
; $22 $00 $01 and these bytes.

        .setcpu "6502"
        .org $2200

PIA_A     = $C000
PIA_CRA   = $C001
PIA_B     = $C002
ACIA_CTRL = $C010
ACIA_DATA = $C011
RESULT    = $0300
POINTER   = $F0

start:  ldy #$00                ; memory size: write $55 and $AA to each page's first byte
        sty POINTER
        lda #$04
        sta POINTER + 1
size:   lda (POINTER),y
        tax
        lda #$55
        sta (POINTER),y
        cmp (POINTER),y
        bne sized
        lda #$AA
        sta (POINTER),y
        cmp (POINTER),y
        bne sized
        txa
        sta (POINTER),y
        inc POINTER + 1
        lda POINTER + 1
        cmp #$C0
        bne size
sized:  txa
        sta (POINTER),y
        lda POINTER + 1
        sta RESULT

        lda $FE01               ; the ROM area and undecoded pages, read as data
        sta RESULT + 1
        lda $FB06
        sta RESULT + 2
        lda $E000
        sta RESULT + 3

        ldx #$00                ; the 60 Hz bit: wait for it to fall ...
        ldy #$00
fall:   bit $DE00
        bpl fallen
        inx
        bne fall
        iny
        bne fall
        beq timed               ; it never fell (X = Y = 0)
fallen: ldx #$00                ; ... and count while it stays low
        ldy #$00
low:    bit $DE00
        bmi timed
        inx
        bne low
        iny
        bne low
timed:  stx RESULT + 4
        sty RESULT + 5

        lda #$03                ; the transmitter: one byte goes out while the next waits
        sta ACIA_CTRL
        lda #$58
        sta ACIA_CTRL
        sta ACIA_DATA
first:  lda ACIA_CTRL
        and #$02
        beq first
        sta ACIA_DATA
        ldx #$00
second: inx
        lda ACIA_CTRL
        and #$02
        beq second
        stx RESULT + 6

        lda #$00                ; PA6 an output: drive A selected by the program
        sta PIA_CRA
        lda #$40
        sta PIA_A
        lda #$04
        sta PIA_CRA
        sta RESULT + 7
        lda #$40
        sta PIA_A

        jsr step_in             ; track 1, head down
        lda PIA_A
        sta RESULT + 8
        jsr wait_index
        ldx #$00
header: jsr get_byte
        sta RESULT + $10,x
        inx
        cpx #4
        bne header
        jsr find_sector
        ldx #$00
sector: jsr get_byte
        sta RESULT + $14,x
        inx
        cpx #8
        bne sector

        jsr step_in             ; track 2: write a sector 2 ms after the index, then read it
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
        jsr wait_index
        jsr find_sector
        ldx #$00
readback:
        jsr get_byte
        sta RESULT + $20,x
        inx
        cpx #7
        bne readback

        lda #$A5
        sta RESULT + $3F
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
        lda PIA_A               ; the index pulse (PA7 = 0) ...
        bmi wait_index
index_end:
        lda PIA_A               ; ... and its end
        bpl index_end
        lda #$03                ; a fresh start for the receiver, as the ROM makes it
        sta ACIA_CTRL
        lda #$58
        sta ACIA_CTRL
        rts

find_sector:
        jsr get_byte
        cmp #$76
        bne find_sector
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
        .byte $76, $02, $01, 'V', 'E', 'L', $47, $53
