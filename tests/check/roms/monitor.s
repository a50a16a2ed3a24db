; Monitor ROMs of our own for the C1P, for the tests: each clears the screen, shows a
; "D/C/W/M ?" prompt and boots the disk when D is pressed, as the real monitors do, but each
; shows and reads in a way of its own.
;   -D CALLS_BASIC  2 KiB at $F800-$FFFF: prints its prompt through BASIC's screen routine at
;                   $BF2D; its keyboard routine first waits for every key to be let go, then
;                   takes a key that three scans 5 ms apart agree on
;   -D LINE_END     1 KiB at $FC00-$FFFF: writes its prompt from the last four columns of line
;                   6 over the line's end onto line 7; its keyboard routine does not wait for
;                   a release, and takes a key that five scans 2.5 ms apart agree on
;   -D NEVER        as LINE_END, but it boots on Q: D never starts the drive
; The disk boot is the ROM's, in our own code: set up the PIA, step in once and out to track
; 0, load the head and wait 160 ms, wait for the end of the index pulse, set the ACIA to 8E1,
; read the header and the pages, lift the head, and jump to the load address.
; Assemble: ca65 -D CALLS_BASIC monitor.s && ld65 -t none -o monitor_basic.bin monitor.o
; (monitor_line_end.bin, monitor_never.bin likewise).

        .setcpu "6502"

PIA_A     = $C000
PIA_CRA   = $C001
PIA_B     = $C002
PIA_CRB   = $C003
ACIA      = $C010
KEYBOARD  = $DF00
SCREEN    = $D000
LOAD_LOW  = $FD
LOAD_HIGH = $FE
PAGES     = $FF
KEY       = $0213
COUNT     = $0214
COLUMN    = $0215
BASIC_PRINT = $BF2D

KEY_D     = 3 * 8 + 6 + 1       ; the matrix position of D (row 3, column 6), plus 1
KEY_Q     = 1 * 8 + 7 + 1

.macro fill_to address
        .res address - *, $FF
.endmacro

.ifdef CALLS_BASIC
        .org $F800
.else
        .org $FC00
.endif
        fill_to $FE00

reset:  cld
        ldx #$28
        txs
        lda #' '
        ldx #$00
clear:  sta SCREEN,x
        sta SCREEN + $100,x
        sta SCREEN + $200,x
        sta SCREEN + $300,x
        inx
        bne clear
        ldx #$00
prompt: lda prompt_text,x
        beq command
.ifdef CALLS_BASIC
        jsr BASIC_PRINT
.else
        sta SCREEN + 6 * 32 + 28,x
.endif
        inx
        bne prompt
command:
        jsr get_key
.ifdef NEVER
        cmp #KEY_Q
.else
        cmp #KEY_D
.endif
        bne command
        jsr disk_boot
        jmp (LOAD_LOW)
prompt_text:
        .byte "D/C/W/M ?", $00

; The key down, as its row times 8 plus its column plus 1, once the scans agree.
get_key:
.ifdef CALLS_BASIC
release:
        jsr scan
        bne release
.endif
press:  jsr scan
        beq press
        sta KEY
.ifdef CALLS_BASIC
        lda #2
.else
        lda #4
.endif
        sta COUNT
steady:
.ifdef CALLS_BASIC
        ldx #4
.else
        ldx #2
.endif
        jsr delay
        jsr scan
        cmp KEY
        bne press
        dec COUNT
        bne steady
        lda KEY
        rts

; Rows 7 to 1 of the 600's active-low matrix: the first key down, or 0 (Z set).
scan:   ldx #7
row:    lda row_bits,x
        eor #$FF
        sta KEYBOARD
        lda KEYBOARD
        eor #$FF
        bne found
        dex
        bne row
        lda #$00
        rts
found:  ldy #$FF
column: iny
        lsr a
        bcc column
        sty COLUMN
        txa
        asl a
        asl a
        asl a
        ora COLUMN
        clc
        adc #$01
        rts
row_bits:
        .byte $01, $02, $04, $08, $10, $20, $40, $80

disk_boot:
        ldy #$00
        sty PIA_CRA
        sty PIA_A
        ldx #$04
        stx PIA_CRA
        sty PIA_CRB
        dey
        sty PIA_B
        stx PIA_CRB
        sty PIA_B
        lda #$FB                ; in once
        jsr step
out:    lda #$02                ; out to track 0
        bit PIA_A
        beq track_0
        lda #$FF
        jsr step
        jmp out
track_0:
        lda #$7F                ; the head down, and 160 ms
        sta PIA_B
        ldx #128
        jsr delay
index:  lda PIA_A
        bmi index
index_end:
        lda PIA_A
        bpl index_end
        lda #$03
        sta ACIA
        lda #$58
        sta ACIA
        jsr get_byte
        sta LOAD_HIGH
        tax
        jsr get_byte
        sta LOAD_LOW
        jsr get_byte
        sta PAGES
        ldy #$00
page:   jsr get_byte
        sta (LOAD_LOW),y
        iny
        bne page
        inc LOAD_HIGH
        dec PAGES
        bne page
        stx LOAD_HIGH
        lda #$FF
        sta PIA_B
        rts

; One step with PB2 as A has it, then 30 ms.
step:   sta PIA_B
        and #$F7
        sta PIA_B
        nop
        nop
        ora #$08
        sta PIA_B
        ldx #24
        jmp delay

get_byte:
        lda ACIA
        lsr a
        bcc get_byte
        lda ACIA + 1
        rts

; About 1.25 ms for each count in X.
delay:  ldy #$F8
inner:  dey
        bne inner
        dex
        bne delay
        rts

        fill_to $FFFA
        .word $0130, reset, $01C0
