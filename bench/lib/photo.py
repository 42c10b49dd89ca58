# The benchmarks' photo-like picture: smooth gradients in each channel with fine noise over
# them, the kind of picture a camera makes.  Imported by the benchmark scripts' generators.
from PIL import Image, ImageChops


def photo_like(width=6000, height=4000):
    grad = Image.linear_gradient("L").resize((width, height))
    radial = Image.radial_gradient("L").resize((width, height))
    noise = Image.effect_noise((width, height), 24)
    r = ImageChops.add(grad, noise, scale=1.3)
    g = ImageChops.add(radial, noise.transpose(Image.FLIP_LEFT_RIGHT), scale=1.3)
    b = ImageChops.add(grad.transpose(Image.ROTATE_180), radial.transpose(Image.FLIP_TOP_BOTTOM), scale=2.0)
    return Image.merge("RGB", (r, g, b))
