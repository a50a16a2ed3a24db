; A program of our own that writes to and reads from a serial port, for the tests: loaded and
; started at $0200 (vellacor -l0200), it sets the port's 6850 to divide by 16 and 8N1, sends
; "READY" and CR LF, then echoes every byte that arrives, and writes it to the screen from
; $D0C5 on (on the video machines); after a CR it sends LF, "OK", CR and LF. While it waits to
; send, it keeps what arrives in a buffer at $0300, so that no byte is lost however they come.
; Assemble: ca65 -D 'PORT=$F000' serial.s && ld65 -t none -o serial_f000.bin serial.o (the C1P's
; port), or -D 'PORT=$FC00' (the C2/C4's, and the serial-console system's console).

        .setcpu "6502"
        .org $0200

CONTROL = PORT
DATA    = PORT + 1
VIDEO   = $D0C5
BUFFER  = $0300
HEAD    = $F0                   ; where the next byte that arrives goes
TAIL    = $F1                   ; the next byte to take
COLUMN  = $F2

start:  lda #$03                ; master reset, then divide by 16, 8N1, RTS low
        sta CONTROL
        lda #$15
        sta CONTROL
        lda #$00
        sta HEAD
        sta TAIL
        sta COLUMN
        ldx #$00
banner: lda ready,x
        beq echo
        jsr send
        inx
        bne banner
echo:   jsr receive
        ldx COLUMN
        sta VIDEO,x
        inc COLUMN
        jsr send
        cmp #$0D
        bne echo
        ldx #$00
reply:  lda ok,x
        beq echo
        jsr send
        inx
        bne reply

; Sends A once the transmit data register is empty, keeping what arrives meanwhile. Keeps A
; and X.
send:   pha
full:   jsr poll
        lda CONTROL
        and #$02
        beq full
        pla
        sta DATA
        rts

; The next byte that arrived, in A; keeps X.
receive:
        jsr poll
        ldy TAIL
        cpy HEAD
        beq receive
        lda BUFFER,y
        inc TAIL
        rts

; A byte that has arrived goes into the buffer. Keeps X.
poll:   lda CONTROL
        lsr a
        bcc none
        lda DATA
        ldy HEAD
        sta BUFFER,y
        inc HEAD
none:   rts

ready:  .byte "READY", $0D, $0A, $00
ok:     .byte $0A, "OK", $0D, $0A, $00
