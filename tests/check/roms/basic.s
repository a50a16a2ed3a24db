; A stand-in of our own for a BASIC ROM at $A000-$BFFF, for the tests: it holds what OSI's
; monitors and disks call in BASIC, and nothing of OSI's.
;   $BD11  cold start: prints "OUR BASIC" through the ROM's output entry ($FFEE), then echoes
;          each key read through the input entry ($FFEB), a CR with an LF after it, calling
;          the CTRL-C entry ($FFF1) between keys, as BASIC does
;   $BF2D  prints A at the cursor of the line at $D340 (the cursor's column in $0200) and
;          keeps A, X and Y: CR returns to the line's start, LF scrolls $D000-$D3FF up a line
;          of 32, NUL is ignored
; Every other byte is $FF, as an unprogrammed EPROM's.
; Assemble: ca65 basic.s && ld65 -t none -o basic.bin basic.o

        .setcpu "6502"
        .org $A000

CURSOR  = $0200
LINE    = $D340
SCREEN  = $D000
POINTER = $E0
INPUT   = $FFEB
OUTPUT  = $FFEE
CONTROL_C = $FFF1

.macro fill_to address
        .res address - *, $FF
.endmacro

        fill_to $BD11
cold:   ldx #$28
        txs
        lda #$00
        sta CURSOR
        ldx #$00
title:  lda banner,x
        beq keys
        jsr OUTPUT
        inx
        bne title
keys:   jsr CONTROL_C
        jsr INPUT
        jsr OUTPUT
        cmp #$0D
        bne keys
        lda #$0A
        jsr OUTPUT
        jmp keys
banner: .byte "OUR BASIC", $0D, $0A, $00

        fill_to $BF2D
print:  pha
        txa
        pha
        tya
        pha
        tsx
        lda $0103,x             ; A as it came
        beq done                ; NUL
        cmp #$0D
        bne not_return
        lda #$00
        sta CURSOR
        beq done
not_return:
        cmp #$0A
        bne character
        jsr scroll
        jmp done
character:
        ldy CURSOR
        sta LINE,y
        iny
        tya
        and #$1F
        sta CURSOR
done:   pla
        tay
        pla
        tax
        pla
        rts

; Moves the 1 KiB screen up by 32 bytes and blanks the last line.
scroll: lda #<SCREEN
        sta POINTER
        lda #>SCREEN
        sta POINTER + 1
        ldy #$00
move:   ldy #$20
        lda (POINTER),y
        ldy #$00
        sta (POINTER),y
        inc POINTER
        bne same_page
        inc POINTER + 1
same_page:
        lda POINTER + 1
        cmp #>(SCREEN + $03E0)
        bne move
        lda POINTER
        cmp #<(SCREEN + $03E0)
        bne move
        lda #' '
        ldy #$1F
blank:  sta SCREEN + $03E0,y
        dey
        bpl blank
        rts

        fill_to $C000
