#!/usr/bin/env python3
"""The same job in plain Python, for comparison only: for every .safetensors file under the
folders given, read the header with struct and json.loads and walk the tensor names for the
classifier's patterns, printing one line per file."""
import json
import os
import struct
import sys

PATTERNS = ["conditioner", "text_encoder_2", "cond_stage_model.1", "refiner",
            "conditioner.embedders.0.model.", "conditioner.embedders.1.", "denoiser.sigmas",
            "double_blocks", "single_blocks", "distilled_guidance_layer", "time_in.",
            "guidance_in.", "joint_blocks", "transformer_blocks", "img_mod", "txt_mod", "img_in",
            "txt_in", "proj_out", "visual.blocks", "cond_stage_model.model.token_embedding",
            "cond_stage_model.transformer.", "token_embedding", "model.diffusion_model", "unet",
            "cond_stage_model", "text_encoder", "proj"]


def detect(path):
    with open(path, "rb") as f:
        (length,) = struct.unpack("<Q", f.read(8))
        if length == 0 or length > 104857600:
            return None
        header = json.loads(f.read(length))
    metadata = header.get("__metadata__", {})
    found = set()
    unet = text = 0
    for name, value in header.items():
        if name == "__metadata__" or not isinstance(value, dict) or "shape" not in value:
            continue
        shape = value["shape"]
        hits = {p for p in PATTERNS if p in name}
        found |= hits
        if len(shape) >= 2:
            if "model.diffusion_model" in hits or "unet" in hits:
                unet = max(unet, shape[0])
            if ("cond_stage_model" in hits or "text_encoder" in hits) and "proj" in hits:
                text = max(text, shape[1])
    tag = metadata.get("modelspec.architecture", "")
    if "stable-diffusion-xl" in tag:
        return "Stable Diffusion XL Base"
    if "double_blocks" in found or "single_blocks" in found:
        return "Flux"
    if "conditioner" in found:
        return "Stable Diffusion XL Base"
    return "Stable Diffusion 1.5" if unet < 2048 else "Stable Diffusion XL Base"


def main():
    paths = []
    for root in sys.argv[1:]:
        for folder, _, files in os.walk(root):
            paths += [os.path.join(folder, f) for f in files if f.endswith(".safetensors")]
    for path in sorted(paths):
        print(path, detect(path))


if __name__ == "__main__":
    main()
