// A sum over the pixels of the canvas the flash player shows in its page, -1 when it shows none:
// two equal sums mean the picture on the screen did not change.
(() => {
  const player = document.querySelector("ruffle-embed, ruffle-object, ruffle-player");
  const canvas = player && player.shadowRoot && player.shadowRoot.querySelector("canvas");
  const context = canvas && canvas.getContext("2d");
  if (!context) return -1;
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let i = 0; i < pixels.length; i += 61) sum = (sum * 31 + pixels[i]) >>> 0;
  return sum;
})()
