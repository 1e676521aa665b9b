<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>活动弹窗</title></head>
<body style="font-family:sans-serif"><h2>活动弹窗</h2><p>Opened through window.open.</p></body>
</html>
