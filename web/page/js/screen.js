// The screen on a canvas: the picture that web/api.cpp draws as --screen-png draws it, put on
// the canvas pixel for pixel (the canvas is the picture's size; the page scales it with CSS,
// each pixel kept square and sharp), redrawn only when the screen has changed.

export function drawPicture(canvas, picture) {
  if (picture.width === 0 || picture.height === 0) return false;
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  const context = canvas.getContext('2d');
  const image = new ImageData(new Uint8ClampedArray(picture.rgba.buffer, picture.rgba.byteOffset,
    picture.rgba.length), picture.width, picture.height);
  context.putImageData(image, 0, 0);
  return true;
}
