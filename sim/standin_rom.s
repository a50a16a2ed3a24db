; Vellacor's stand-in for the OSI monitor ROMs, for machines whose owner gives no ROM dump.
;
; It does what software needs of the real ROMs and nothing else:
;   - reset: stack, clear the screen, then the disk boot, as pressing D at the real ROM's
;     prompt does (the C1P's D command ends in JMP ($00FD), the 505's in JMP $2200);
;   - the disk boot, step for step as the real ROM does it through the PIA and ACIA: set up
;     the PIA, step in once and out to track 0 (30 ms a step), load the head and wait
;     160 ms, wait for the end of the index pulse, reset the ACIA and set it to 8E1, read the
;     three-byte header (load address high and low, page count) and the pages, lift the head;
;   - the keyboard routine at $FD00: waits for a key on the matrix (after any key still held
;     is released), takes it once three scans about 5 ms apart agree, and returns its ASCII
;     code in A with X and Y kept (SHIFT LOCK is expected down, as the real ROM expects it;
;     with it up a letter comes out in lower case); on the C2/C4 it ends at $FDB7 as the 505's
;     ROM does (STA $0213, PLA, TAY, PLA, TAX, LDA $0213, RTS), where OS65D's C2/C4 keyboard
;     code in RAM jumps to leave;
;   - the data that software reads from the real ROMs: $FE01 non-zero, and on the C1P
;     $FFE0-$FFE2 = $65 $17 $00 (the input line's start, its width, and the screen kind);
;   - the serial port as the real ROMs leave it at reset, so that software may send to it at
;     once (OS65D's DISK!"IO ,03" waits forever on an ACIA still in its power-on reset): on
;     the C1P the ACIA at $F000 gets $03 (master reset), then $11 (divide by 16, 8N2); on the
;     C2/C4 the one at $FC00 gets $03, then $B1, as the 505's ROM writes them;
;   - the vectors: NMI $0130, RESET, IRQ $01C0.
; Every other byte holds $02, which the 6502 does not execute: a program that calls a ROM
; routine that is not here stops there, and the checker names the address.
;
; With -D BASIC (for a machine with a BASIC ROM at $A000-$BFFF) it also gives BASIC what the
; C1P's ROM gives it: reset first copies the vector table at $FEF0-$FEF9 to $0218-$0221, and
; $FFEB, $FFEE, $FFF1, $FFF4 and $FFF7 jump through those vectors: input (the keyboard
; routine), output (BASIC's own screen routine at $BF2D), CTRL-C, LOAD and SAVE. The stand-in
; has no cassette and no break key: the last three return at once, so CTRL-C never stops a
; BASIC program and LOAD and SAVE leave the keyboard and the screen as they are.
;
; The serial-console version (-D SERIAL, $FD00-$FFFF) has no keyboard routine and no screen
; to clear: reset sets up the console's ACIA at $FC00 as the real ROM does ($03, then $B1:
; divide by 16, 8N2), sends "H/D/M?" to the terminal and waits for a character from it; D is
; echoed with a CR after it (and no line feed, as the real ROM sends), and boots the disk and
; jumps to $2200 as the 505's D does; any other character gets CR LF and the prompt again.
;
; The OSI 400's version (-D OSI400, $FE00-$FFFF, the size of the larger 400 ROMs) prints
; "D/M?" at the top of its screen, as the 400's ROMs prompt, waits for a key on the ASCII
; keyboard at $DF01 (bit 7 low, after any strobe still low has ended), and on D echoes it,
; boots the disk and jumps to $2200; other keys are ignored (it has no monitor). It sets the
; serial port at $FC00 as the C2/C4's ROM does ($03, then $B1): what the 400's ROMs write there
; is not recorded.
;
; Assemble: ca65 -D C1P standin_rom.s (the C1P's $FC00-$FFFF), ca65 -D C2C4 (the 505's
; $FD00-$FFFF), either with -D BASIC as well, ca65 -D SERIAL or ca65 -D OSI400; then
; ld65 -t none.

        .setcpu "6502"

PIA_A     = $C000               ; port A, or its data direction register
PIA_CRA   = $C001
PIA_B     = $C002
PIA_CRB   = $C003
ACIA_CTRL = $C010
ACIA_DATA = $C011
KEYBOARD  = $DF00
VIDEO     = $D000
LOAD_LOW  = $FD                 ; the boot's load address and page count
LOAD_HIGH = $FE
PAGES     = $FF
KEY_CODE  = $0213               ; the keyboard routine's work bytes, where the real ROM has them
KEY_COUNT = $0214
KEY_INDEX = $0215
BASIC_VECTORS = $0218           ; input, output, CTRL-C, LOAD, SAVE
BASIC_PRINT = $BF2D             ; BASIC's screen routine
CONSOLE_CTRL = $FC00            ; the serial-console system's ACIA
CONSOLE_DATA = $FC01

ASCII_KEYBOARD = $DF01          ; the OSI 400's keyboard

.if .defined(C1P) .or .defined(OSI400)
VIDEO_PAGES = 4
.else
VIDEO_PAGES = 8
.endif
.ifdef C1P
SERIAL_CTRL = $F000             ; the serial port's ACIA, and how the real ROM sets it
SERIAL_MODE = $11
.else
SERIAL_CTRL = $FC00             ; the C2/C4's (the OSI 400's is there too, set alike)
SERIAL_MODE = $B1
.endif

; Fills from here to `address` with $02.
.macro fill_to address
        .res address - *, $02
.endmacro

; Reads the keyboard rows whose bits are set in A; returns the keys down in A (1 = down).
; The C1P's 600 board selects a row with a 0 and reads a key down as 0; the 542 uses 1s.
.macro read_rows
.ifdef C1P
        eor #$FF
        sta KEYBOARD
        lda KEYBOARD
        eor #$FF
.else
        sta KEYBOARD
        lda KEYBOARD
.endif
.endmacro

; ------------------------------------------------------------------------------------------
; The disk boot: reads track 0 to the address its header names. Returns with X = the load
; address's high byte, Y = 0, $FD/$FE = the load address and $FF = 0.
.macro disk_boot_code
.scope
        ldy #$00
        sty PIA_CRA             ; port A: data direction register
        sty PIA_A               ; all inputs
        ldx #$04
        stx PIA_CRA             ; port A: data
        stx PIA_CRB             ; port B: data first, as the real ROMs set it: everything
        dey                     ; off, head up, before its lines become outputs (with the
        sty PIA_B               ; data at 0 they would open the write gate of drive C or D)
        iny
        sty PIA_CRB             ; port B: data direction register
        dey
        sty PIA_B               ; all outputs
        stx PIA_CRB
        lda #$FB                ; step in once (PB2 = 0) ...
        bne step
out:    lda #$02                ; ... then out until track 0 (PA1 = 0)
        bit PIA_A
        beq at_track_0
        lda #$FF                ; PB2 = 1: towards track 0
step:   sta PIA_B
        and #$F7                ; PB3 falls: one step
        sta PIA_B
        nop
        nop
        ora #$08
        sta PIA_B
        ldx #24                 ; 30 ms
        jsr delay
        jmp out
at_track_0:
        lda #$7F                ; head down
        sta PIA_B
        ldx #128                ; 160 ms
        jsr delay
index:  lda PIA_A               ; wait for the index pulse (PA7 = 0) ...
        bmi index
index_end:
        lda PIA_A               ; ... and its end
        bpl index_end
        lda #$03                ; ACIA master reset
        sta ACIA_CTRL
        lda #$58                ; 8E1, divide by 1, RTS high, no interrupts
        sta ACIA_CTRL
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
        lda #$FF                ; head up
        sta PIA_B
        rts
get_byte:
        lda ACIA_CTRL
        lsr a
        bcc get_byte
        lda ACIA_DATA
        rts
.endscope
.endmacro

; About 1.25 ms for each count in X (1 MHz).
.macro delay_code
.scope
outer:  ldy #$F8
inner:  dey
        bne inner
        dex
        bne outer
        rts
.endscope
.endmacro

; ------------------------------------------------------------------------------------------
; The keyboard routine.
.macro keyboard_code
.scope
        txa
        pha
        tya
        pha
release:
        jsr scan                ; a key still down from before is not a new one
        bne release
press:  jsr scan
        beq press
        sta KEY_CODE
        lda #2
        sta KEY_COUNT
stable: ldx #4                  ; about 5 ms
        jsr delay
        jsr scan
        cmp KEY_CODE
        bne press
        dec KEY_COUNT
        bne stable
.ifdef C2C4
        lda KEY_CODE
        jmp keyboard_end        ; where the 505's ROM ends the routine
.else
        pla
        tay
        pla
        tax
        lda KEY_CODE
        rts
.endif
.endscope
.endmacro

; The routine's end as the 505's ROM has it at $FDB7: it keeps the key in A, restores Y and X
; from the stack and returns the key. OS65D 3.1's C2/C4 keyboard code in RAM pushes X and Y as
; the routine does and leaves by JMP $FDB7 with its key in A.
.macro keyboard_end_code
        sta KEY_CODE
        pla
        tay
        pla
        tax
        lda KEY_CODE
        rts
.endmacro

; The code of the key down, with the modifiers applied, or 0 (Z set) when none is.
.macro keyboard_scan_code
scan:
.scope
        ldx #7
row:    lda row_bits,x
        read_rows
        bne found
        dex
        bne row
        lda #$01                ; row 0: ESC (with SHIFT LOCK) is a key of its own
        read_rows
        and #$20
        beq none
        lda #$1B
none:   rts
found:  ldy #7
column: asl a
        bcs hit
        dey
        bpl column
hit:    sty KEY_INDEX
        txa
        asl a
        asl a
        asl a
        ora KEY_INDEX
        tay
        lda key_codes,y
        beq none
        sta KEY_INDEX
        lda #$01
        read_rows
        tax
        and #$40                ; CTRL: the control code
        beq no_control
        lda KEY_INDEX
        and #$1F
        rts
no_control:
        txa
        and #$06                ; either SHIFT
        beq unshifted
        lda KEY_INDEX
        cmp #' '                ; RETURN, LF and RUBOUT are not shifted
        bcc plain
        cmp #$7F
        beq plain
        cmp #'P'                ; P, 1-9, : and ; go down by $10 ...
        beq down
        cmp #'1'
        bcc up
        cmp #'<'
        bcs up
down:   sec
        sbc #$10
        rts
up:     clc                     ; ... the rest up by $10
        adc #$10
        rts
unshifted:
        txa
        lsr a                   ; SHIFT LOCK up: a letter comes out in lower case
        bcs plain
        lda KEY_INDEX
        cmp #'A'
        bcc plain
        cmp #'Z' + 1
        bcs plain
        ora #$20
        rts
plain:  lda KEY_INDEX
        rts
.endscope
.endmacro

; The keyboard routine's tables, kept beside the monitor's entry where the page has room.
.macro keyboard_tables
row_bits:
        .byte $01, $02, $04, $08, $10, $20, $40, $80
; Each row's keys by column, c0 to c7; 0 where there is no key (or a modifier).
key_codes:
        .byte $00, $00, $00, $00, $00, $00, $00, $00    ; 0: modifiers
        .byte $00, 'P', ';', '/', ' ', 'Z', 'A', 'Q'    ; 1
        .byte $00, ',', 'M', 'N', 'B', 'V', 'C', 'X'    ; 2
        .byte $00, 'K', 'J', 'H', 'G', 'F', 'D', 'S'    ; 3
        .byte $00, 'I', 'U', 'Y', 'T', 'R', 'E', 'W'    ; 4
        .byte $00, $00, $00, $0D, $0A, 'O', 'L', '.'    ; 5: RETURN, LF
        .byte $00, $00, $7F, '-', ':', '0', '9', '8'    ; 6: RUBOUT
        .byte $00, '7', '6', '5', '4', '3', '2', '1'    ; 7
.endmacro

; Reset: the stack, the serial port, a clear screen, then the disk boot.
.macro reset_code
.scope
        cld
        ldx #$28
        txs
        lda #$03                ; the serial port: master reset, then the real ROM's mode
        sta SERIAL_CTRL
        lda #SERIAL_MODE
        sta SERIAL_CTRL
        lda #<VIDEO             ; the ROM cannot change its own code: a pointer in RAM
        sta LOAD_LOW
        lda #>VIDEO
        sta LOAD_HIGH
        lda #' '
        ldy #$00
        ldx #VIDEO_PAGES
clear:  sta (LOAD_LOW),y
        iny
        bne clear
        inc LOAD_HIGH
        dex
        bne clear
.endscope
.endmacro

; What BASIC needs of the ROM: the vectors that reset copies to $0218-$0221 (at $FEF0, as
; the C1P's ROM keeps them), and the entry points at $FFEB-$FFF9 that jump through them.
.macro basic_vector_table_code
        fill_to $FEF0
basic_vector_table:
        .word keyboard, BASIC_PRINT, basic_return, basic_return, basic_return
basic_return:
        rts
.endmacro

.macro basic_vector_copy_code
.scope
        ldx #9
copy:   lda basic_vector_table,x
        sta BASIC_VECTORS,x
        dex
        bpl copy
.endscope
.endmacro

.macro basic_entry_points_code
        fill_to $FFEB
        jmp (BASIC_VECTORS)     ; $FFEB input
        jmp (BASIC_VECTORS + 2) ; $FFEE output
        jmp (BASIC_VECTORS + 4) ; $FFF1 CTRL-C
        jmp (BASIC_VECTORS + 6) ; $FFF4 LOAD
        jmp (BASIC_VECTORS + 8) ; $FFF7 SAVE
.endmacro

; ------------------------------------------------------------------------------------------
.ifdef C1P
        .org $FC00
        jsr disk_boot           ; the D command
        jmp (LOAD_LOW)
        fill_to $FC0C
disk_boot:
        disk_boot_code
delay:  delay_code
        fill_to $FD00
keyboard:
        keyboard_code
        keyboard_scan_code
        fill_to $FE00
        .byte $02, $A2          ; no monitor; $FE01 reads non-zero
        fill_to $FE10
        keyboard_tables
.ifdef BASIC
        basic_vector_table_code
.endif
        fill_to $FF00
reset:
.ifdef BASIC
        basic_vector_copy_code
.endif
        reset_code
        jmp $FC00
        fill_to $FFE0
        .byte $65, $17, $00     ; input line at $D365, 24 wide; the C1P's screen
.ifdef BASIC
        basic_entry_points_code
.endif
.elseif .defined(C2C4)
        .org $FD00
keyboard:
        keyboard_code
delay:  delay_code
        fill_to $FDB7
keyboard_end:
        keyboard_end_code
        fill_to $FE00
        .byte $02, $A2          ; no monitor; $FE01 reads non-zero
        fill_to $FE10
        keyboard_tables
        keyboard_scan_code      ; the rest of the keyboard routine, where the page has room
.ifdef BASIC
        basic_vector_table_code
.endif
        fill_to $FF00
disk_boot:
        disk_boot_code
        fill_to $FFA0
reset:
.ifdef BASIC
        basic_vector_copy_code
.endif
        reset_code
        jsr disk_boot
        jmp $2200
.ifdef BASIC
        basic_entry_points_code
.endif
.elseif .defined(OSI400)
        .org $FE00
        .byte $02, $A2          ; no monitor; $FE01 reads non-zero
reset:
        reset_code
        ldx #$00                ; the prompt at the top of the screen
text:   lda prompt_text,x
        beq command
        sta VIDEO,x
        inx
        bne text
command:
        jsr ascii_key
        cmp #'D'
        bne command             ; M and the rest: no monitor, nothing to do
        sta VIDEO,x             ; D is echoed after the prompt
        jsr disk_boot
        jmp $2200
; Waits for a key on the ASCII keyboard: for the end of a strobe still low, then for a new one;
; returns the key's code in A.
ascii_key:
held:   lda ASCII_KEYBOARD
        bpl held
press:  lda ASCII_KEYBOARD
        bmi press
        and #$7F
        rts
prompt_text:
        .byte "D/M?", $00
delay:  delay_code
        fill_to $FF00
disk_boot:
        disk_boot_code
.else
        .org $FD00
; Waits for a character from the console; returns it in A.
console_in:
        lda CONSOLE_CTRL
        lsr a
        bcc console_in
        lda CONSOLE_DATA
        rts
; Sends A to the console once the transmit data register is empty; keeps A.
console_out:
        pha
wait_empty:
        lda CONSOLE_CTRL
        and #$02
        beq wait_empty
        pla
        sta CONSOLE_DATA
        rts
delay:  delay_code
        fill_to $FE00
        .byte $02, $A2          ; no monitor; $FE01 reads non-zero
        fill_to $FF00
disk_boot:
        disk_boot_code
        fill_to $FFA0
reset:  cld
        ldx #$28
        txs
        lda #$03                ; the console: master reset, then divide by 16, 8N2
        sta CONSOLE_CTRL
        lda #$B1
        sta CONSOLE_CTRL
prompt: ldx #$00
text:   lda prompt_text,x
        beq command
        jsr console_out
        inx
        bne text
command:
        jsr console_in
        and #$7F
        cmp #'D'
        beq boot
        jsr new_line            ; anything else: a new line and the prompt again
        jmp prompt
boot:   jsr console_out         ; D is echoed, and a CR (no line feed, as the real ROM)
        lda #$0D
        jsr console_out
        jsr disk_boot
        jmp $2200
new_line:
        lda #$0D
        jsr console_out
        lda #$0A
        jmp console_out
prompt_text:
        .byte "H/D/M?", $00
.endif
        fill_to $FFFA
        .word $0130, reset, $01C0
