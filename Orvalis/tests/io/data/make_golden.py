#!/usr/bin/env python3
"""Lays out the golden model files byte by byte from the format description, independently of the writer.

Run from this folder: python3 make_golden.py. Each file is also described field by field below, so the
bytes can be checked with `xxd` against the layout.
"""
import struct

FLT_MAX = struct.unpack('<f', b'\xff\xff\x7f\x7f')[0]
EMPTY_BOX = [FLT_MAX] * 3 + [-FLT_MAX] * 3
IDENTITY_F = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]


class Out:
    def __init__(self):
        self.body = b''
        self.table = []  # texts in order of first use

    def u8(self, v): self.body += struct.pack('<B', v)
    def u16(self, v): self.body += struct.pack('<H', v)
    def u32(self, v): self.body += struct.pack('<I', v)
    def u64(self, v): self.body += struct.pack('<Q', v)
    def f32(self, *vs): self.body += struct.pack('<%df' % len(vs), *vs)
    def f64(self, *vs): self.body += struct.pack('<%dd' % len(vs), *vs)

    def str(self, text):
        if text not in self.table:
            self.table.append(text)
        self.u32(self.table.index(text))

    def name(self, text):
        self.u32(len(text))
        self.body += text.encode()

    def file(self):
        table = b''.join(t.encode() + b'\0' for t in self.table)
        return b'UVK' + struct.pack('<HI', 10, len(table)) + table + self.body


def version_property(o, version):
    o.str('model::Property<unsigned int>'); o.str('__VERSION__'); o.u32(version)


def root(o, materials=(), handles=0):
    o.u64(0)
    o.str('model::RootNode'); o.name(''); o.u32(0)
    o.u32(1); version_property(o, 3)          # a new root has version 3
    for _ in range(3):
        o.f64(*EMPTY_BOX)                     # bounding, user and light boxes, widened
    o.u32(len(materials))
    for m in materials:
        m(o)
    o.u32(0); o.u32(handles)


def material(o, name, texture=None):
    o.u32(10)                                 # sections
    o.str('BLENDING'); o.u8(0)
    o.str('DEPTH_BIAS'); o.u32(0)
    o.str('VERTEX_FORMAT'); o.u32(27); o.body += bytes([3] + [0] * 26)   # POSITION0: 3 floats
    o.str('TEXTURE_COORDINATES_CHANNELS'); o.u32(13)
    for c in [0 if texture else 0xFFFFFFFF] + [0xFFFFFFFF] * 12:
        o.u32(c)
    o.str('MATERIAL_NAME'); o.str('default')
    o.str('NAME'); o.str(name)
    o.str('SHADOWS'); o.u8(1)
    o.str('TEXTURES')
    if texture:
        o.u32(1); o.u32(0)                    # one texture, slot 0
        o.u32(0xFFFFFFFF); o.str(texture.lower()); o.u32(2); o.u32(2); o.u32(10); o.u32(6); o.f32(*IDENTITY_F)
    else:
        o.u32(0)
    o.str('UNIFORMS'); o.u32(0)
    o.str('ANIMATED_UNIFORMS'); o.u32(0)


def plain_node(o, name):
    o.str('model::Node'); o.name(name); o.u32(0); o.u32(0)


def triangle_mesh(o):
    o.u32(3); o.u32(3); o.f32(0, 0, 0, 1, 0, 0, 0, 1, 0)   # vertices: 3 of 3 floats
    o.u8(0); o.u32(3); o.u32(5); o.body += bytes([0, 1, 2])  # 8-bit indices, triangle list


def render_node(o, name):
    o.str('model::RenderNode'); o.name(name); o.u32(0); o.u32(0)
    o.u32(0); o.u32(0)                         # reserved, material 0
    o.u32(1); o.u32(0); o.u32(0xFFFFFFFF)      # one part: control node 0, no damage argument
    triangle_mesh(o)


def empty_root():
    o = Out()
    root(o)
    o.u32(0)                                   # no hierarchy
    o.u32(0)                                   # no groups
    return o.file()


def one_render_node():
    o = Out()
    root(o, [lambda o: material(o, 'steel', 'Hull.DDS')])
    o.u32(1); plain_node(o, 'body'); o.u32(0xFFFFFFFF)
    o.u32(1)
    o.str('RENDER_NODES'); o.u32(1); render_node(o, 'hull')
    return o.file()


def float_property(o, name, value):
    o.str('model::Property<float>'); o.str(name); o.f32(value)


def one_of_each():
    o = Out()
    root(o, [lambda o: material(o, 'paint')])
    o.u32(1); plain_node(o, 'top'); o.u32(0xFFFFFFFF)
    o.u32(4)
    o.str('CONNECTORS'); o.u32(1)
    o.str('model::Connector'); o.name('hook'); o.u32(0); o.u32(0); o.u32(0); o.u32(0)
    o.str('SHELL_NODES'); o.u32(1)
    o.str('model::ShellNode'); o.name('shell'); o.u32(0); o.u32(0); o.u32(0)
    o.u32(27); o.body += bytes([3] + [0] * 26)
    triangle_mesh(o)
    o.str('LIGHT_NODES'); o.u32(1)
    o.str('model::LightNode'); o.name('lamp'); o.u32(0)
    o.u32(1); version_property(o, 2)           # a new light has version 2
    o.u32(0); o.u8(0); o.u32(7)                # control 0, omni, seven parameters
    o.str('model::Property<osg::Vec3f>'); o.str('color'); o.f32(0, 0, 0)
    for name, value in [('brightness', 0), ('phi', 0), ('theta', 0), ('distance', 0), ('specularAmount', 1),
                        ('softness', 0)]:
        float_property(o, name, value)
    o.u8(0)                                    # no texture
    o.str('RENDER_NODES'); o.u32(1); render_node(o, 'mesh')
    return o.file()


for name, make in [('empty_root.uvk', empty_root), ('one_render_node.uvk', one_render_node),
                   ('one_of_each.uvk', one_of_each)]:
    with open(name, 'wb') as f:
        f.write(make())
