; A small program for an OSI 6502 machine that draws with the character set's graphics codes:
; a scene (sun, aircraft, a town, tanks on a green hill) and a sampler of the codes, framed with
; the box pieces, in the 24x24 window that a TV shows of the C1P's screen (from line 4,
; column 5). On a C2/C4 it draws the same in the 540 board's 32-column mode and turns colour
; on: each run of codes in its own colour, and a strip of the sixteen colour bytes (each of
; the eight colours, then the same as the cell's background).
; Loaded and started at $0200. Assemble with:
;   ca65 graphics.s -o graphics.o && ld65 -t none -o graphics.bin graphics.o

        .setcpu "6502"
        .org    $0200

VIDEO   = $D000
COLOURS = $E000                 ; the C2/C4's colour RAM, a byte for each byte of video RAM
CONTROL = $DE00                 ; the C2/C4's 540 board: bit 2 colour on, bit 0 64 columns
FIRST_LINE   = 4                ; the visible window's first line and column
FIRST_COLUMN = 5

WHITE   = $0E                   ; colour RAM bytes: the colour in bits 1-3, 7 = none
YELLOW  = $00
RED     = $02
GREEN   = $04
OLIVE   = $06
BLUE    = $08
PURPLE  = $0A
SKY     = $0C

DOWN    = $80                   ; a run's count: its cells go down the screen, not across
REPEAT  = $40                   ;   one code, repeated
STEP    = $20                   ;   each cell's colour one more than the last

pointer = $F0                   ; the cell in video RAM
colour_pointer = $F2            ; its byte of colour RAM
data    = $F4                   ; the run being drawn
step    = $F6                   ; 1 across, the line's length down
count   = $F7
colour  = $F8
flags   = $F9
shift   = $FA                   ; 5 on the C1P (32 bytes a line), 6 on the C2/C4 (64)
c2c4    = $FB                   ; 1 on the C2/C4

start:  ldx #0                  ; colour RAM keeps what is written to it on the C2/C4 only
        stx COLOURS
        lda COLOURS
        bne c1p
        inx
c1p:    stx c2c4
        lda #5
        clc
        adc c2c4
        sta shift

        ldy #0                  ; clear video RAM (4 pages on the C1P, 8 on the C2/C4) and
        sty pointer             ; colour RAM, white
        sty colour_pointer
        lda #>VIDEO
        sta pointer+1
        lda #>COLOURS
        sta colour_pointer+1
        ldx #4
        lda c2c4
        beq clear
        ldx #8
clear:  lda #' '
        sta (pointer),y
        lda c2c4
        beq cleared
        lda #WHITE
        sta (colour_pointer),y
cleared:
        iny
        bne clear
        inc pointer+1
        inc colour_pointer+1
        dex
        bne clear
        lda c2c4
        beq runs
        lda #$04                ; colour on, 32 columns
        sta CONTROL

runs:   lda #<scene
        sta data
        lda #>scene
        sta data+1
run:    ldy #0                  ; line, column, colour, count and flags, then the codes
        lda (data),y
        bpl place
        jmp done
place:  clc
        adc #FIRST_LINE
        sta pointer
        sty pointer+1
        ldx shift
times:  asl pointer
        rol pointer+1
        dex
        bne times
        iny
        lda (data),y
        clc
        adc #FIRST_COLUMN
        adc pointer
        sta pointer
        sta colour_pointer
        lda pointer+1
        adc #>VIDEO
        sta pointer+1
        clc
        adc #>(COLOURS - VIDEO)
        sta colour_pointer+1
        iny
        lda (data),y
        sta colour
        iny
        lda (data),y
        sta flags
        and #$1F
        sta count
        lda #1
        bit flags
        bpl across
        lda #32
        ldx c2c4
        beq across
        asl a
across: sta step
        lda #4
        jsr advance

cell:   ldy #0
        lda (data),y
        sta (pointer),y
        lda c2c4
        beq drawn
        lda colour
        sta (colour_pointer),y
drawn:  lda flags
        and #STEP
        beq same
        inc colour
same:   bit flags
        bvs move
        lda #1
        jsr advance
move:   lda pointer
        clc
        adc step
        sta pointer
        sta colour_pointer
        bcc stepped
        inc pointer+1
        inc colour_pointer+1
stepped:
        dec count
        bne cell
        bit flags               ; the repeated code is passed once the run is done
        bvc next
        lda #1
        jsr advance
next:   jmp run

done:   jmp done

advance:
        clc                     ; data += A
        adc data
        sta data
        bcc advanced
        inc data+1
advanced:
        rts

; Line and column in the window, the colour RAM byte, the count with its flags, the codes.
scene:
        .byte 0, 0, SKY, 1, $D0                 ; the frame: box corners and one-dot lines
        .byte 0, 1, SKY, 22 | REPEAT, $84
        .byte 0, 23, SKY, 1, $D1
        .byte 1, 0, SKY, 22 | DOWN | REPEAT, $8B
        .byte 1, 23, SKY, 22 | DOWN | REPEAT, $8B
        .byte 23, 0, SKY, 1, $D2
        .byte 23, 1, SKY, 22 | REPEAT, $84
        .byte 23, 23, SKY, 1, $D3

        .byte 2, 2, YELLOW, 2, $E0, $E1         ; the sun: a circle's quarters
        .byte 3, 2, YELLOW, 2, $E2, $E3
        .byte 2, 8, WHITE, 8, "VELLACOR"
        .byte 2, 19, RED, 1, $F9                ; an aircraft
        .byte 3, 12, SKY, 2, $E4, $E5           ; a cloud: an oval's halves
        .byte 5, 5, OLIVE, 1, $FE               ; a helicopter
        .byte 5, 16, PURPLE, 1, $FC             ; a jet
        .byte 10, 2, OLIVE, 1, $00              ; tanks facing each other
        .byte 10, 21, OLIVE, 1, $01
        .byte 10, 4, GREEN, 2, $0D, $0C         ; trees
        .byte 10, 7, GREEN, 3, $06, $05, $07    ; a hill
        .byte 10, 11, RED, 2, $0E, $0F          ; a house and a building
        .byte 10, 13, BLUE, 5, $B6, $B4, $B5, $B7, $B4  ; a city's skyline
        .byte 10, 18, WHITE, 1, $F0             ; someone
        .byte 10, 19, YELLOW, 1, $09            ; in a car's way
        .byte 11, 1, GREEN, 22 | REPEAT, $A0    ; the ground
        .byte 12, 1, OLIVE, 22 | REPEAT, $BA    ;   and under it, shaded

        .byte 14, 2, WHITE, 8, $10, $11, $12, $13, $14, $15, $16, $17  ; arrows
        .byte 14, 11, RED, 4, $E7, $E8, $E9, $EA                       ; the suits
        .byte 14, 16, WHITE, 4, $F2, $F3, $F4, $F5                     ; runners, guns
        .byte 16, 2, SKY, 16, $A0, $A1, $A2, $A3, $A4, $A5, $A6, $A7   ; blocks
        .byte                 $A8, $A9, $AA, $AB, $AC, $AD, $AE, $AF
        .byte 18, 2, WHITE, 16, $80, $81, $82, $83, $84, $85, $86, $87 ; one-dot lines
        .byte                   $88, $89, $8A, $8B, $8C, $8D, $8E, $8F
        .byte 20, 4, YELLOW, 16 | STEP | REPEAT, $98  ; each colour byte: a lower half block
        .byte 21, 4, WHITE, 16, "Y R G O B P S W "
        .byte $FF
